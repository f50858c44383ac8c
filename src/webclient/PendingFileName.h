#pragma once

#include <QString>

// One document base name waiting for its signed file: the signing controller
// keeps it before a PDF upload and the signed-PDF download takes it. One slot,
// not a queue. GUI thread only.
class PendingFileName
{
public:
    // An empty name leaves the kept one.
    static void set(const QString &name);
    // The kept name, which is then forgotten.
    static QString pop();

private:
    static inline QString s_name;
};
