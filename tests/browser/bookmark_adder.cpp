// Adds bookmarks like a second running copy of the program would. Arguments: an address
// prefix and a count. Prints "ready" once the store is open, then waits for a line on stdin
// before adding, so that several copies start together.
// Exit code: the number of adds that stored nothing (100 when something else went wrong).
#include "browser/Bookmarks.h"
#include "platform/Modal.h"
#include "settings/Registry.h"
#include "settings/RegistryStore.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// No one answers here: any message means the store was found damaged or full.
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
    EnsureApplicationKeys();
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 100;

    int failures = 0;
    for (int i = 1; i <= count; ++i)
        if (StoreBookmark(prefix + QString::number(i)) == 0)
            ++failures;
    RegistryStore::reset();
    platform::setModalHandler(nullptr);
    return noOne.asked ? 100 : qMin(failures, 99);
}
