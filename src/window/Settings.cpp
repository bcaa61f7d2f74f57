/*
 * Keeps the program's settings as INI text through QSettings, each value under a section and a
 * key, and provides the helpers that write and read numbers as that text.
 */
#include "Settings.h"

#include "common/AppInfo.h"

#include <QRegularExpression>
#include <QSettings>

#include <cmath>

Settings::Settings()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kSettingsApplication,
                                             kSettingsApplication)) {}

Settings::Settings(const QString& fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

Settings::~Settings() = default;

QString Settings::GetSetting(const QString& section, const QString& key, const QString& defaultValue) const {
    // Joined with a slash, the section becomes the INI group of the key.
    const QVariant value = m_settings->value(section + QLatin1Char('/') + key, defaultValue);
    // An unquoted comma in a hand-written file makes the INI reader split the
    // value into a list ("2,5" for a margin); the user wrote one text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void Settings::SaveSetting(const QString& section, const QString& key, const QString& value) {
    m_settings->setValue(section + QLatin1Char('/') + key, value);
}

void Settings::sync() {
    m_settings->sync();
}

QString formatHashes(double value) {
    // nearbyint rounds halves to even by default: 1234.6 gives "1235", 2.5 gives "2", and any
    // value rounding to zero gives the empty text.
    const double rounded = std::nearbyint(value);
    if (rounded == 0)
        return QString();
    return QString::number(static_cast<long long>(rounded));
}

double leadingNumber(const QString& text) {
    // Leading whitespace, a sign, digits with an optional point, and an exponent: "  12.5cm" gives
    // 12.5, "1e3x" gives 1000, and "abc" gives 0.
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?))"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    return m.captured(1).toDouble();
}
