// Presses Ctrl+Alt+<letter> through the system's input queue, as a person at the keyboard
// would: `press_ctrl_alt V` is the program's global hotkey. For the Windows program's tests
// (tests/windows), which have no other way to type into a Wine session.
#include <windows.h>

#include <cwctype>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 || argv[1][0] == L'\0' || argv[1][1] != L'\0' || !std::iswalpha(argv[1][0]))
        return 2;
    const WORD keys[] = {VK_CONTROL, VK_MENU, static_cast<WORD>(std::towupper(argv[1][0]))};
    INPUT inputs[6]{};
    for (int i = 0; i < 3; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        inputs[5 - i].type = INPUT_KEYBOARD;
        inputs[5 - i].ki.wVk = keys[i];
        inputs[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    return SendInput(6, inputs, sizeof(INPUT)) == 6 ? 0 : 1;
}
