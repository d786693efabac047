#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class DocumentHost;
class frmNotePad;

// Copies of unsaved text, so that a crash or a kill loses none of it.
//
// While a window holds unsaved changes, its text (RTF, or UTF-8 for a window that keeps
// plain text) is written with its file name, caption, language, selection and file stamp
// to a file of this run's own folder under folder(), a short pause after typing stops and
// at least every longest interval. The write runs on a thread of its own and reads the
// document there; any event that might change a document (a key, a click, a command, a
// window's deletion) first stops it, and it is done again at the next pause.
//
// A window's copy goes when the window is saved or closed, all of them when the program
// ends normally (finish()). Each run's folder is locked by the run (a lock on a file in it,
// which the system drops when the process dies): a later start offers the copies of folders
// nobody holds, in one question, and restores them into new windows marked modified, or
// discards them. Other running copies' folders are never touched.
class Recovery : public QObject {
    Q_OBJECT
public:
    explicit Recovery(DocumentHost &host, QObject *parent = nullptr);
    ~Recovery() override;

    // Where every run keeps its folder: the application's data folder + "/recovery".
    static QString folder();

    // The pause after the last change before a copy is written, and the longest time a
    // change goes without a copy while typing goes on.
    void setPauseMs(int ms) { m_pauseMs = ms; }
    void setLongestIntervalMs(int ms) { m_longestMs = ms; }

    // Takes this run's folder, offers what runs that did not end normally left, and starts
    // watching the windows.
    void start();
    // The program ends normally: this run's copies and its folder go.
    void finish();

    // This run's own folder (empty when none could be made).
    QString sessionFolder() const { return m_session; }
    // The copy a window's text goes to (empty when it has none).
    QString copyPathOf(const frmNotePad *window) const;
    // A copy is being written and its document read.
    bool isWriting() const;
    // The watch's timer runs: only while some change waits for its copy.
    bool isAwake() const { return m_tick.isActive(); }

signals:
    // A copy was written completely (on this object's thread).
    void copyWritten(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry;
    struct Job;
    struct DeadSession;

    bool makeSession();
    void offerLeftCopies();
    void tick();
    // Starts the watch's timer again if it sleeps.
    void wake();
    Entry *entryFor(frmNotePad *window);
    void startJob(Entry &entry);
    void stopJob();
    void jobFinished(quint64 id);
    void endJob();
    void removeCopy(Entry &entry);
    void reportOnce(const QString &what, const QString &reason);

    DocumentHost &m_host;
    QTimer m_tick;
    int m_pauseMs = 3000;
    int m_longestMs = 60000;
    QString m_session;
    int m_lockFd = -1;
    bool m_reported = false;
    bool m_finished = false;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::unique_ptr<Job> m_job;
    quint64 m_nextJobId = 1;
    // Folders of earlier runs restored from whose copies could not be moved into this one's:
    // held until this run ends normally.
    std::vector<std::unique_ptr<DeadSession>> m_adopted;
};
