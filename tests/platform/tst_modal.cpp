#include "ScriptedAnswerer.h"

#include <QTest>

class tst_modal : public QObject {
    Q_OBJECT
private slots:
    void scriptedAnswerRecordsQuestion()
    {
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::No);
        QCOMPARE(platform::messageBox("Body", 51, "Title"), platform::MsgAnswer::No);
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(answers.lastQuestion().style, 51);
        QCOMPARE(answers.lastQuestion().title, QString("Title"));
        QCOMPARE(answers.lastQuestion().text, QString("Body"));
    }
};

QTEST_MAIN(tst_modal)
#include "tst_modal.moc"
