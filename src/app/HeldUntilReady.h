#pragma once

#include <QList>

#include <functional>
#include <utility>

// Work that needs something the start-up makes ready later (the links need
// the filled certificate lists): held in the order it came until ready(),
// then run; after that at once. Nothing held is dropped. GUI thread only.
class HeldUntilReady
{
public:
    void run(std::function<void()> work)
    {
        if (m_ready)
            work();
        else
            m_held.append(std::move(work));
    }

    void ready()
    {
        m_ready = true;
        for (const std::function<void()> &work : std::exchange(m_held, {}))
            work();
    }

    bool isReady() const { return m_ready; }

private:
    bool m_ready = false;
    QList<std::function<void()>> m_held;
};
