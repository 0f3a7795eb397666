#include "generated_plugin_registrant.h"

#include "main.h"
#include "platform/service_registry.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickView>

int main(int argc, char *argv[])
{
    // A widgets application, for the system print dialog.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kassora"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kassora"));
    QGuiApplication::setQuitOnLastWindowClosed(true);

    // Declared first, so the services outlive the window and its screens.
    ServiceRegistry services;
    ServiceRegistry::setCurrent(&services);
    RegisterGeneratedPlugins(&services);

    // One resizable main window; the app library installs its content.
    QQuickView window;
    window.setTitle(QStringLiteral("Kassora"));
    window.resize(1280, 800);
    window.setMinimumSize(QSize(360, 480));

    QObject::connect(window.engine(), &QQmlEngine::quit, &app, &QGuiApplication::quit);
    kassora::appMain(&window);
    window.show();
    return app.exec();
}
