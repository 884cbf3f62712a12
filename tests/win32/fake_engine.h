// A stand-in for the UI engine, for tests: a real child window as the view, frames
// that arrive a little after they are asked for, and a record of every call the
// host makes, kept in memory and optionally appended to a file.
#pragma once

#include "engine_embedding.h"

#include <string>
#include <vector>

namespace tk {

// One line per event:
//   project <hex data folder> <hex app library>   arg <hex>   view <width> <height>
//   plugin <index>   redraw   fonts   frame   channel <name>   invoke <channel> <method>
//   link <hex bytes before the zero>   bad-link <hex cbData bytes>   view-destroyed   resync
class FakeEngineLog {
public:
    explicit FakeEngineLog(std::wstring file = std::wstring()) : _file(std::move(file)) {}

    void add(const std::string& line);
    const std::vector<std::string>& lines() const { return _lines; }
    int count(const std::string& line) const;
    int countPrefix(const std::string& prefix) const;

private:
    std::wstring _file;
    std::vector<std::string> _lines;
};

class FakeEmbedding : public teko::EngineEmbedding {
public:
    explicit FakeEmbedding(FakeEngineLog& log) : _log(log) {}

    // When set, creating a view fails, as when the engine cannot load.
    void setViewMissing(bool missing) { _viewMissing = missing; }

    std::unique_ptr<teko::EngineView> createView(const teko::EngineProject& project, int width,
                                                 int height) override;
    void resyncOutputStreams() override;

private:
    FakeEngineLog& _log;
    bool _viewMissing = false;
};

} // namespace tk
