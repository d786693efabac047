#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

// One running program per user and display. The first start listens on a local socket in
// the user's runtime folder (private to the user); a later start hands its files and
// addresses to it over that socket and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum Outcome {
        First,      // no program answered: this one listens and shows its frame
        HandedOver, // a running program took the items
        Failed,     // a program holds the socket but did not take the items
    };

    // `serverPath`: the socket's file; empty for defaultServerPath().
    explicit SingleInstance(const QString &serverPath = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket of this user's program on this display (the display is part of the name, so
    // programs on two displays, or one offscreen, never take each other's files); empty when
    // the user has no runtime folder.
    static QString defaultServerPath();

    // Hands the items to a running program, or else starts listening. Blocks until the
    // running program has confirmed (or `answerTimeoutMs` has passed).
    Outcome claim(const QStringList &items, int answerTimeoutMs = 20000);
    // The exit code of a start whose claim was not First.
    int exitCode() const { return m_outcome == HandedOver ? 0 : 1; }

    QString serverPath() const { return m_path; }
    bool isListening() const;

    // Opens a start's items (this start's own, or a later start's) through onItems: at once,
    // or, while a dialog or message box is up, once it has closed. Starts are taken in the
    // order they came, one start's items before the next one's.
    void open(const QStringList &items);
    std::function<void(const QStringList &items)> onItems;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handOver(const QStringList &items, int answerTimeoutMs, bool *answered);
    void accept();
    void readRequest(QLocalSocket *socket);
    void deliver();

    QString m_path;
    QLocalServer *m_server = nullptr;
    Outcome m_outcome = First;
    QQueue<QStringList> m_pending;
    bool m_delivering = false;
    bool m_waitingForDialog = false;
};
