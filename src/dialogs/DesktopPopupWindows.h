#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QQuickView;
class QWindow;

// The open pop-up windows, by kind. Several windows of one kind may be open at
// once; each one is released when it is hidden or when its own scene asks for
// it, so opening or closing one never touches another of its kind.
class DesktopPopupWindows : public QObject
{
    Q_OBJECT

public:
    enum Kind {
        Loading,
        Warning,
        Password,
        Certificates,
        Expiring,
        WebView,
        CertificateType,
        CertificateAuth,
        CloudProvider,
        SaveSignature
    };

    explicit DesktopPopupWindows(QObject *parent = nullptr);
    ~DesktopPopupWindows() override;

    // Tracks the window and releases it once it is hidden after being shown.
    void add(Kind kind, QQuickView *view);
    // The window last opened of that kind that is still there, or null.
    QQuickView *latest(Kind kind) const;
    // The window of that kind whose scene root or window is source (null
    // when it is gone); the latest of the kind when source is null.
    QQuickView *find(Kind kind, QObject *source) const;
    // Schedules the window for deletion and stops tracking it.
    void release(Kind kind, QQuickView *view);
    int count(Kind kind) const;

private:
    void prune(Kind kind) const;
    // Takes the plain window: a view being destroyed is no longer a QQuickView
    // when its window hides it.
    void hidden(QWindow *window);
    void releaseWindow(Kind kind, QWindow *window);

    // Views kept as their QWindow base, so a view's own destruction may still
    // look itself up.
    mutable QHash<int, QList<QPointer<QWindow>>> m_windows;
};
