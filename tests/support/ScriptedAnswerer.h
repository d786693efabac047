#pragma once

#include "platform/Modal.h"

#include <QList>
#include <QQueue>

#include <functional>

// Stands in for the person at the dialogs: records every question and gives the next
// queued answer. An unexpected question fails the running test, and so do answers that
// are left over when the answerer goes away (or at verifyAllAnswered()).
class ScriptedAnswerer : public platform::ModalHandler {
public:
    ScriptedAnswerer();           // installs itself
    ~ScriptedAnswerer() override; // puts back the handler it replaced; fails on left-over answers

    void queue(const platform::ModalAnswer &answer) { m_answers.enqueue(answer); }
    void queueButton(int button) { queue(platform::ModalAnswer::message(button)); }
    void queueFile(const QString &name, int filterIndex = 1) { queue(platform::ModalAnswer::file(name, filterIndex)); }
    void queueCancel() { queue(platform::ModalAnswer::cancelled()); }
    void queueFont(const QFont &font) { queue(platform::ModalAnswer::fontChosen(font)); }
    void queueColor(const QColor &color) { queue(platform::ModalAnswer::colorChosen(color)); }
    void queuePrinter() { queue(platform::ModalAnswer::printerChosen()); }
    void queueDialogClosed(bool accepted = true) { queue(platform::ModalAnswer::dialogClosed(accepted)); }
    void queueText(const QString &text) { queue(platform::ModalAnswer::textEntered(text)); }
    void queueLogin(const QString &user, const QString &password)
    {
        queue(platform::ModalAnswer::loginGiven(user, password));
    }

    // Runs while the next question is up, before it gets its answer: what a person types
    // ahead into the question's loop, and what that loop delivers meanwhile.
    void whileNextAsked(std::function<void()> during) { m_during.enqueue(std::move(during)); }

    // The override cursor's shape while each question was up (-1: none).
    const QList<int> &pointersWhileAsked() const { return m_pointers; }

    const QList<platform::ModalQuestion> &questions() const { return m_questions; }
    platform::ModalQuestion lastQuestion() const
    {
        return m_questions.isEmpty() ? platform::ModalQuestion{} : m_questions.last();
    }
    int pending() const { return int(m_answers.size()); }
    void clear()
    {
        m_questions.clear();
        m_answers.clear();
        m_pointers.clear();
    }
    bool verifyAllAnswered();

    platform::ModalAnswer ask(const platform::ModalQuestion &question, QWidget *parent) override;

private:
    QQueue<platform::ModalAnswer> m_answers;
    QList<platform::ModalQuestion> m_questions;
    QList<int> m_pointers;
    QQueue<std::function<void()>> m_during;
    platform::ModalHandler *m_previous = nullptr;
};
