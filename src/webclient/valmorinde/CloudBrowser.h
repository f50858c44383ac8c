#pragma once

#include <QUrl>

#include <functional>

// Opens the provider's authorisation page in the system web browser. Tests
// put their own opener in place of the desktop's.
class CloudBrowser
{
public:
    using Opener = std::function<bool(const QUrl &)>;

    static bool open(const QUrl &url);
    // An empty opener restores the desktop's.
    static void setOpener(Opener opener);

private:
    static inline Opener s_opener;
};
