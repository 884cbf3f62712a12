// The Windows program's entry point: the Win32 host process, with the application library's
// Qt Quick window embedded in its main window.
#include "host_process.h"
#include "platform/qt/qt_engine_embedding_win.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::unique_ptr<teko::EngineEmbedding> embedding = tekoCreateQtEngineEmbedding();
    return teko::runHostProcess(*embedding);
}
