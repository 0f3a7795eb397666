// A bare Qt Quick Controls window in the Material style, the same size as
// Kassora's; prints "frame bare" at its first frame with content.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQuickView window;
    window.setTitle(QStringLiteral("Bare"));
    window.resize(1280, 800);
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    bool reported = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (!reported && window.rootObject()) {
            reported = true;
            std::printf("frame bare\n");
            std::fflush(stdout);
            if (qEnvironmentVariableIsSet("KASSORA_BENCH_EXIT_AT"))
                std::_Exit(0);
        }
    }, Qt::DirectConnection);
    window.setSource(QUrl(QStringLiteral("qrc:/bench/BareWindow.qml")));
    window.show();
    return app.exec();
}
