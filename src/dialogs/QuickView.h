#pragma once

#include <QQuickView>

// A pop-up window that only hides when it is closed, by its title bar or by
// close(); the window object stays until it is deleted.
class QuickView : public QQuickView
{
    Q_OBJECT

public:
    explicit QuickView(QWindow *parent = nullptr);

protected:
    bool event(QEvent *event) override;
};
