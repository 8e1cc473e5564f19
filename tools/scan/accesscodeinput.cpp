#include "tools/scan/accesscodeinput.h"

#include <QFile>

#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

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

void prompt()
{
    std::fputs("factory access code: ", stderr);
    std::fflush(stderr);
}

// Echo off while the code is typed on a terminal (a console on Windows);
// back as it was after.
#ifdef Q_OS_WIN
class HiddenInput
{
public:
    HiddenInput()
    {
        input = GetStdHandle(STD_INPUT_HANDLE);
        // GetConsoleMode fails for a pipe or a file: nothing to hide then.
        if (input == INVALID_HANDLE_VALUE || input == nullptr || GetConsoleMode(input, &saved) == FALSE)
            return;
        active = SetConsoleMode(input, saved & ~DWORD(ENABLE_ECHO_INPUT)) != FALSE;
        prompt();
    }
    ~HiddenInput()
    {
        if (!active)
            return;
        SetConsoleMode(input, saved);
        std::fputs("\n", stderr);
    }
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;

private:
    HANDLE input = nullptr;
    DWORD saved = 0;
    bool active = false;
};
#else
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
        prompt();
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
#endif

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
