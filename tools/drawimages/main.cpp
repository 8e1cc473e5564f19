// Placeholder drawings; replaced by the real artwork.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const char *names[] = {"title/logo.png", "title/ico-setup.png", "title/ico-min.png", "title/ico-max.png",
                           "title/ico-mid.png", "title/ico-close.png", "title/ico-close2.png",
                           "title/ico-close2-hover.png", "child/ico-ip.png", "child/ico-fac.png",
                           "child/ico-web.png", "child/login_child.png", "child/restoreSet_child.png",
                           "ico-refresh.png", "ico-refresh-hover.png", "ico-search-set.png",
                           "ico-search-set-hover.png", "lanbackground.png", "about_logo.png"};
    for (const char *name : names) {
        const QString path = out + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setBrush(Qt::white);
        p.drawEllipse(8, 8, 16, 16);
        p.end();
        if (!image.save(path))
            return 1;
    }
    return 0;
}
