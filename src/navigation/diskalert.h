#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class BoxStore;
class QWidget;

// What the cashier is told of the store's disk. A failing disk refuses
// every box at every try: the first failure of a spell raises one alert,
// the rest only reach the log; once the disk takes writes again
// (BoxStore::writesSaved) the alert, if still up, goes and one line says
// the data is saved. A compaction that failed while the records are on
// disk is said on its own; within a spell it is part of the spell's alert,
// since nothing can be said saved then.
class DiskAlert : public QObject
{
    Q_OBJECT

public:
    using Reporter = std::function<void(const QString &message)>;

    explicit DiskAlert(BoxStore *store, QObject *parent = nullptr);

    // Tests: the messages go to `reporter` rather than to alerts.
    void setReporter(Reporter reporter);

    // "<what> : libérez de la place ou vérifiez le disque. (<words>)", the
    // words of diskWords().
    static QString failureText(const QString &what, const QString &message);
    // The common disk errors in French (a full disk or quota, an
    // input/output error, a read-only disk, no permission), from the
    // system's words at the end of `message`; any other in the system's
    // words. The path before them is left to the log.
    static QString diskWords(const QString &message);
    static QString savedText();
    static QString compactionText(const QString &box, const QString &message);

private:
    void onWriteFailed(const QString &box, const QString &key, const QString &message);
    void onCompactionFailed(const QString &box, const QString &message);
    void onWritesSaved();
    void tell(const QString &text, bool failure);

    QPointer<BoxStore> m_store;
    Reporter m_reporter;
    bool m_told = false;          // the spell's alert was raised
    QPointer<QWidget> m_card;     // that alert, while it is up
};
