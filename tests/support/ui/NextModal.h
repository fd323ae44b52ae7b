#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs the function on the next modal window once it is up (looked for every few milliseconds
// while the interface thread serves events): for a test that opens a modal window and must answer
// it from inside its event loop, however long it takes to open. Gives up after 30 seconds.
inline void OnNextModal(std::function<void(QWidget& modal)> function)
{
    auto* poll = new QTimer(QCoreApplication::instance());
    QTimer::singleShot(30000, poll, [poll] { poll->deleteLater(); });
    QObject::connect(poll, &QTimer::timeout, poll, [poll, function = std::move(function)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return;
        poll->stop();
        poll->deleteLater();
        function(*modal);
    });
    poll->start(5);
}
