#include "app/ProgramStartup.h"

#include "StartupArguments.h"
#include "app/StartupCommon.h"
#include "app/ValmorindeProgram.h"
#include "app/ValmorindeWindowLoader.h"

#include <QQmlApplicationEngine>

#include <functional>
#include <memory>
#include <utility>

namespace {

// The window first: its first frame needs neither the database nor the
// settings nor any list; the program and the page come once that frame is
// drawn, and the rest once the page is drawn.
class ValmorindeStartup : public ProgramStartup::Steps
{
public:
    ValmorindeStartup(const StartupArguments &args, SingleInstance &instance)
        : m_args(args), m_instance(instance)
    {
    }
    bool start() override
    {
        if (!m_window.load(m_args.show))
            return false;
        m_engine = m_window.engine();
        m_root = m_window.root();
        m_window.whenDrawn([this] {
            m_program = std::make_unique<ValmorindeProgram>(
                m_args, m_instance, m_window.takeEngine(), m_root, StartupCommon::homeCheck());
            m_program->start();
            m_window.whenDrawn(
                [this] {
                    m_program->finish();
                    m_finished = true;
                    if (m_built)
                        std::exchange(m_built, nullptr)();
                },
                "Window ready");
        });
        return true;
    }

    void whenBuilt(std::function<void()> next) override
    {
        if (m_finished)
            next();
        else
            m_built = std::move(next);
    }

    QObject *root() const override { return m_root; }
    QQmlApplicationEngine *engine() const override { return m_engine; }

private:
    const StartupArguments m_args; // a copy: callers may pass a temporary
    SingleInstance &m_instance;
    ValmorindeWindowLoader m_window;
    // Goes before the window: once started it owns the engine and frees it in its order.
    std::unique_ptr<ValmorindeProgram> m_program;
    QQmlApplicationEngine *m_engine = nullptr;
    QObject *m_root = nullptr;
    std::function<void()> m_built;
    bool m_finished = false;
};

} // namespace

ProgramStartup::ProgramStartup(const StartupArguments &args, SingleInstance &instance)
    : m_steps(std::make_unique<ValmorindeStartup>(args, instance))
{
}
