#pragma once
// What the engine that runs a configuration puts into it: where the core writes its errors,
// and whether the geo data files are there for geo rules (the core refuses a configuration
// whose rules name a data file it cannot open). A configuration built with them in place is
// written by the engine as it is, without being read again.

#include <QString>

#include <optional>

struct XrayEngineSetup {
    // The file of the "log" section's "error" key (native separators), whose "access" is then
    // "none"; nothing: the section holds the level alone.
    std::optional<QString> errorLog;
    // False: geo entries ("geosite:", "geoip:", "ext:") are left out, and a rule or DNS server
    // left with nothing to match with them, exactly as GeoAssets::stripGeoRules leaves them out.
    bool geoFilesReady = true;
};
