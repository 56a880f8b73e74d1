#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusVariant;

// The desktop's light/dark preference. On Linux it is the freedesktop portal's
// org.freedesktop.appearance color-scheme, read once at construction and followed through the
// portal's SettingChanged signal; on Windows the AppsUseLightTheme registry value, re-read when the
// system reports a theme change. Without a preference the platform palette's lightness decides.
// No bus or no portal is not an error: it is simply the fallback.
class DesktopColorScheme : public QObject {
    Q_OBJECT

public:
    // platformPaletteIsDark: the platform's own palette, taken before the application palette is set.
    // Reading the portal blocks briefly; construct this before any window is shown.
    DesktopColorScheme(const QDBusConnection& bus, bool platformPaletteIsDark, QObject* parent = nullptr);

    bool prefersDark() const;

    // The portal's color-scheme value (possibly wrapped in variants): true for dark, false for light,
    // none for "no preference" or anything unexpected.
    static std::optional<bool> fromPortalValue(const QVariant& value);

signals:
    void changed(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void _onPortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void _readPortal(QDBusConnection bus);
    void _readRegistry();
    void _update(std::optional<bool> desktop);

    bool _platformDark;
    std::optional<bool> _desktop;
    bool _registryCheckPending = false;
};
