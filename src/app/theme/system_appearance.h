#pragma once
// What the desktop says about the look it wants: a dark or light appearance and whether
// animations should be reduced. The platform reader fills it in (the settings portal on
// Linux, the registry on Windows) and keeps it current; the theme follows it.

#include <QObject>

class SystemAppearance : public QObject {
    Q_OBJECT
public:
    explicit SystemAppearance(QObject* parent = nullptr) : QObject(parent) {}

    struct Follow {
        bool scheme = true;
        bool motion = true;
    };
    // The reader of this platform for what is followed. It answers at once with what it can
    // know without waiting and updates itself as the desktop answers or changes.
    static SystemAppearance* createPlatform(Follow follow, QObject* parent);

    bool dark() const { return _dark; }
    bool reducedMotion() const { return _reducedMotion; }

    void setDark(bool dark);
    void setReducedMotion(bool reduced);

signals:
    void darkChanged();
    void reducedMotionChanged();

private:
    bool _dark = false;
    bool _reducedMotion = false;
};

// The last-resort guess from the application palette: a window darker than its text.
bool paletteLooksDark();
