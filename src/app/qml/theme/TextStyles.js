.pragma library
// The type scale of AppText, one table for every text of the window (read once, not built
// again for each text). Weights are the font's numeric weights: 400 normal, 600 semibold,
// 700 bold.

const styles = {
    page: { display: true, size: 30, weight: 700, tracking: -0.01, line: 1.2 },
    hero: { display: true, size: 24, weight: 600, tracking: -0.01, line: 1.25 },
    heroDesktop: { display: true, size: 28, weight: 600, tracking: -0.01, line: 1.25 },
    sheet: { display: true, size: 22, weight: 600, tracking: 0, line: 1 },
    brand: { display: true, size: 19, weight: 600, tracking: 0, line: 1 },
    brandSidebar: { display: true, size: 18, weight: 600, tracking: 0, line: 1 },
    body: { display: false, size: 16, weight: 400, tracking: 0, line: 1 },
    body15: { display: false, size: 15, weight: 400, tracking: 0, line: 1 },
    small: { display: false, size: 14, weight: 400, tracking: 0, line: 1.4 },
    small13: { display: false, size: 13, weight: 400, tracking: 0, line: 1 },
    tiny: { display: false, size: 11, weight: 600, tracking: 0.01, line: 1 }
};

// The style named `name`; body for a name it does not know.
function of(name) {
    return styles[name] ?? styles.body;
}
