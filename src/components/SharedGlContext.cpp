#include "components/SharedGlContext.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include <utility>

// Exported by Qt GUI (the web engine sets the global share context through it too); not
// in a public header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();

namespace sharedgl {

namespace {
QOpenGLContext *placeholder = nullptr;
QOpenGLContext *prepared = nullptr; // made ahead by prepareSharedGlContext()
} // namespace

void deferSharedGlContext()
{
    // The engine's start-up routine and QGuiApplication only make a context when the slot
    // is empty. The placeholder is never created, so no driver is loaded for it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
    if (!qt_gl_global_share_context()) {
        placeholder = new QOpenGLContext;
        qt_gl_set_global_share_context(placeholder);
    }
}

void prepareSharedGlContext()
{
    if (prepared)
        return;
    auto *context = new QOpenGLContext;
    context->create(); // loads the GL driver, which is most of the cost
    context->moveToThread(QCoreApplication::instance()->thread());
    prepared = context;
}

void ensureSharedGlContext()
{
    QOpenGLContext *current = qt_gl_global_share_context();
    if (current && current != placeholder)
        return;
    QOpenGLContext *context = std::exchange(prepared, nullptr);
    if (!context) {
        context = new QOpenGLContext;
        context->create(); // may fail (no GL): the engine then draws in software
    }
    qt_gl_set_global_share_context(context);
    delete placeholder;
    placeholder = nullptr;
}

bool sharedGlContextCreated()
{
    const QOpenGLContext *current = qt_gl_global_share_context();
    return current && current != placeholder && current->isValid();
}

} // namespace sharedgl
