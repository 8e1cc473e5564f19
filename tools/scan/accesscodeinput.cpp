#include "tools/scan/accesscodeinput.h"

#include <QFile>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// Longer than any code; a longer line is cut and so does not match.
constexpr qint64 MaxLine = 1024;

QString firstLine(QFile &file)
{
    QByteArray line = file.readLine(MaxLine);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

// Echo off while the code is typed on a terminal; back as it was after.
class HiddenInput
{
public:
    HiddenInput()
    {
        if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &saved) != 0)
            return;
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        std::fputs("factory access code: ", stderr);
        std::fflush(stderr);
    }
    ~HiddenInput()
    {
        if (!active)
            return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;

private:
    termios saved{};
    bool active = false;
};

} // namespace

std::optional<QString> AccessCodeInput::read(const QString &filePath, QString *error)
{
    QFile file;
    if (filePath.isEmpty()) {
        const HiddenInput hidden;
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the factory access code from stdin");
            return std::nullopt;
        }
        return firstLine(file);
    }
    file.setFileName(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the factory access code from %1: %2").arg(filePath, file.errorString());
        return std::nullopt;
    }
    return firstLine(file);
}
