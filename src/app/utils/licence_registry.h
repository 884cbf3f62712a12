#pragma once
// The licences of the bundled fonts and artwork, for the licence list. Entries are registered at
// start and read from their text assets only when a licence list is first shown.

#include <QString>

#include <functional>
#include <vector>

struct LicenceEntry {
    QString package;
    QString text;
};

class LicenceRegistry {
public:
    using Loader = std::function<LicenceEntry()>;

    static LicenceRegistry& instance();
    void add(Loader loader) { _loaders.push_back(std::move(loader)); }
    // Runs every loader; called by the licence list.
    std::vector<LicenceEntry> entries() const;
    int size() const { return static_cast<int>(_loaders.size()); }

private:
    std::vector<Loader> _loaders;
};

// Registers Inter (and its tabular-digit copy Inter Tab), Space Grotesk and JetBrains Mono
// with their OFL texts, and the vendored icon (Lucide, ISC) and flag (flag-icons, MIT) artwork.
void registerFontLicences();
