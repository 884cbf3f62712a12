#pragma once
// The Qt side of the Windows host (engine_embedding.h): the application's Qt Quick window as
// the child of the host's top-level window, the host's messages routed to the application.

#include "engine_embedding.h"
#include "main.h"

#include <memory>

// The embedding the host process runs the application with.
TEKO_APP_EXPORT std::unique_ptr<teko::EngineEmbedding> tekoCreateQtEngineEmbedding();
