#pragma once

#include <QColor>
#include <QObject>

// The screens' status-bar colour. Phones colour their status bar with it; a
// desktop window has none, so the values are only kept.
class StatusBar : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(Theme theme READ theme WRITE setTheme NOTIFY themeChanged)

public:
    enum Theme { Light, Dark };
    Q_ENUM(Theme)

    explicit StatusBar(QObject *parent = nullptr) : QObject(parent) {}

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    Theme theme() const { return m_theme; }
    void setTheme(Theme theme);

    // Makes the type known to QML as StatusBar 0.1.
    static void registerType();

signals:
    void colorChanged();
    void themeChanged();

private:
    QColor m_color;
    Theme m_theme = Light;
};
