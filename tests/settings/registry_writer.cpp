// Writes values into the Bookmark key like a second running copy of the program would.
// Arguments: a value-name prefix and a count. Prints "ready" once the store is open, then
// waits for a line on stdin before writing, so that several writers start together.
// Exit code: the number of writes that failed (100 when something else went wrong).
#include "platform/Modal.h"
#include "settings/Registry.h"
#include "settings/RegistryStore.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// No one answers here: any message means the store was found damaged or unusable.
class NoOneAsks : public platform::ModalHandler {
public:
    platform::ModalAnswer ask(const platform::ModalQuestion &question, QWidget *) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(question.text));
        asked = true;
        return platform::ModalAnswer::message(platform::MsgAnswer::Ok);
    }
    bool asked = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 100;
    const QString prefix = args[1];
    const int count = args[2].toInt();

    NoOneAsks noOne;
    platform::setModalHandler(&noOne);
    RegistryStore::setProblemReporter([](const QString &text) {
        platform::messageBox(text, platform::MsgStyle::Exclamation, QStringLiteral("Quillane"));
    });

    EnsureApplicationKeys();
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 100;

    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, BookmarkKeyPath, 0, KEY_ACCESS_MASK, &key) != ERROR_SUCCESS)
        return 100;
    int failures = 0;
    for (int i = 1; i <= count; ++i) {
        const QString name = prefix + QString::number(i);
        if (SetRegistryValue(key, name, REG_SZ, QStringLiteral("value of ") + name) != ERROR_SUCCESS)
            ++failures;
    }
    RegCloseKey(key);
    RegistryStore::reset();
    platform::setModalHandler(nullptr);
    return noOne.asked ? 100 : qMin(failures, 99);
}
