.pragma library
// The countries the flag set has a picture for (upper-case codes), shared by every chip.

const codes = new Set([
    "AE", "AM", "AT", "AU", "AZ", "BE", "BG", "BR", "BY", "CA", "CH", "CY", "CZ", "DE",
    "DK", "EE", "ES", "FI", "FR", "GB", "GE", "GR", "HK", "HR", "HU", "IE", "IL", "IN",
    "IS", "IT", "JP", "KG", "KR", "KZ", "LT", "LU", "LV", "MD", "NL", "NO", "PL", "PT",
    "RO", "RS", "RU", "SE", "SG", "SI", "SK", "TR", "UA", "US", "UZ"
]);

// Whether `code` is one of them (compared exactly).
function has(code) {
    return codes.has(code);
}
