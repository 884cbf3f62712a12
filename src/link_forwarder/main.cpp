// Entry point of teko_link (a windowless GUI-subsystem program, so no console flashes).
#include "link_forwarder.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return teko::runLinkForwarder(GetCommandLineW());
}
