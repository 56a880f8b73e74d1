/*
 * Keeps an optional desktop preference beside a fixed platform fallback, and prefersDark() picks
 * between them. The constructor fills the preference from the registry on Windows and from the
 * settings portal elsewhere. Later changes arrive through the event filter or the D-Bus slot and
 * go through _update(), which emits only when the effective answer flips.
 */
#include "theme/desktop_color_scheme.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QTimer>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
// Only consulted before the first window; a portal that does not answer within this is ignored.
constexpr int kPortalTimeoutMs = 1000;

} // namespace

DesktopColorScheme::DesktopColorScheme(const QDBusConnection& bus, bool platformPaletteIsDark, QObject* parent)
    : QObject(parent), _platformDark(platformPaletteIsDark) {
#ifdef Q_OS_WIN
    Q_UNUSED(bus);
    _readRegistry();
    // A filter on the application object sees the events of all objects in its thread, so no
    // window has to be registered here.
    QCoreApplication::instance()->installEventFilter(this);
#else
    _readPortal(bus);
#endif
}

bool DesktopColorScheme::prefersDark() const {
    return _desktop.value_or(_platformDark);
}

std::optional<bool> DesktopColorScheme::fromPortalValue(const QVariant& value) {
    QVariant v = value;
    // ReadOne answers with the value, the older Read with the value wrapped in one more variant.
    while (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    // The type is checked before the conversion because toUInt() would turn an unrelated value
    // such as a string into a number.
    if (v.metaType() != QMetaType::fromType<uint>() && v.metaType() != QMetaType::fromType<int>())
        return std::nullopt;
    switch (v.toUInt()) {
    case 1:
        return true;
    case 2:
        return false;
    // Zero and unknown numbers count as no preference, which leaves the platform palette in
    // charge.
    default:
        return std::nullopt;
    }
}

void DesktopColorScheme::_readPortal(QDBusConnection bus) {
    if (!bus.isConnected() || !bus.interface())
        return;
    // QtDBus looks the slot's parameter types up by name, which only works once the type is registered.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing comes before the read, so a change made in between is not lost, and before the
    // service check, so a portal that starts later is still followed.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(_onPortalSettingChanged(QString, QString, QDBusVariant)));
    if (!bus.interface()->isServiceRegistered(kPortalService).value())
        return;
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
        call << kAppearance << kColorScheme;
        const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, kPortalTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Assigned directly, without _update(): this runs inside the constructor, when nobody
            // can be connected to changed() yet.
            _desktop = fromPortalValue(reply.arguments().constFirst());
            return;
        }
        // Portals before version 2 have no ReadOne; any other failure will not improve with Read.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            return;
    }
}

void DesktopColorScheme::_onPortalSettingChanged(const QString& nameSpace, const QString& key,
                                                 const QDBusVariant& value) {
    // The signal covers all portal settings, so others are filtered out by namespace and key.
    if (nameSpace == kAppearance && key == kColorScheme)
        _update(fromPortalValue(value.variant()));
}

void DesktopColorScheme::_readRegistry() {
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // The value is 1 for light apps and 0 for dark ones, hence the comparison with zero; a missing
    // value clears the preference.
    _update(light.isValid() ? std::optional<bool>(light.toInt() == 0) : std::nullopt);
#endif
}

bool DesktopColorScheme::eventFilter(QObject* watched, QEvent* event) {
    // Every window receives the theme change; read the registry once per burst.
    if (event->type() == QEvent::ThemeChange && !_registryCheckPending) {
        _registryCheckPending = true;
        // The zero timer runs after the events already being delivered. The flag is cleared before
        // the read, so a later theme change schedules a new one.
        QTimer::singleShot(0, this, [this] {
            _registryCheckPending = false;
            _readRegistry();
        });
    }
    return QObject::eventFilter(watched, event);
}

void DesktopColorScheme::_update(std::optional<bool> desktop) {
    // The comparison uses the effective answer: with a dark platform palette, going from no
    // preference to dark emits nothing.
    const bool wasDark = prefersDark();
    _desktop = desktop;
    if (prefersDark() != wasDark)
        emit changed(prefersDark());
}
