#pragma once

#include "support/Texts.h"

#include <QStringList>

#include <deque>

// Installs itself as the message presenter for its lifetime: records every message and
// answers from a queue (Yes when the queue is empty).
struct AnswerRecorder : MessagePresenter {
    QStringList texts;
    QList<unsigned> flags;
    std::deque<int> answers;
    MessagePresenter *previous = nullptr;

    AnswerRecorder() { previous = SetMessagePresenter(this); }
    ~AnswerRecorder() override { SetMessagePresenter(previous); }
    int present(const QString &, const QString &text, unsigned f) override
    {
        texts << text;
        flags << f;
        if (answers.empty())
            return MbAnswer::Yes;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};
