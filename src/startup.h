#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class BoxError;
class DiskAlert;
class Navigator;
class QTranslator;
class QWidget;
class WindowEffects;

// The program's start: window effects, the box store with the seventeen
// record adapters and boxes, the preferences, the French locale and the
// Poppins font, the first screen, one connectivity check, then the window
// at 1224 x 800. The largest boxes finish decoding while the fonts load and
// the first screen is made; the window shows only once every box is open.
// Nothing of it waits on the service. When a replacement of the boxes was
// cut short, the preferences are made to name the shop whose data the
// boxes hold (NotedReplacement); a signed-in user gets the synchronisation
// over Home at once to finish it. Every seam
// a test needs can be replaced before run(); the connectivity check is the
// program's one (Connectivity::setInstance).
class Startup : public QObject
{
    Q_OBJECT

public:
    // Shows a blocking message (the start-up failure, a failed disk write).
    using Reporter = std::function<void(const QString &message)>;

    explicit Startup(QObject *parent = nullptr);
    ~Startup() override;

    void setWindowEffects(WindowEffects *effects); // not owned
    void setFailureReporter(Reporter reporter);
    void setWriteFailureAlert(Reporter alert);

    // Runs every step in order. Returns 0 once the window is shown, or the
    // exit status after a failure was reported (files are left as they were).
    int run();

    // The window, once run() has succeeded.
    Navigator *window() const;

    // Whether `connect` holds the logged-in marker, compared exactly.
    static bool isLoggedIn(const QString &connect);
    static QString loggedInMarker();
    // The alert over the synchronisation that a start opens to finish a
    // replacement of the boxes cut short (PendingReplacement).
    static QString resumeText();
    // What the user is told of a write the disk refused: what helps, then
    // the disk's error, in French when it is a common one
    // (DiskAlert::diskWords; the file's path is left to the log).
    static QString writeFailureText(const QString &message);

    static constexpr int windowWidth = 1224;
    static constexpr int windowHeight = 800;

private:
    int fail(const QString &message);
    // A box that could not be opened, at its position among the record kinds.
    int failBox(int position, const BoxError &error);
    void startInterface(bool fontsLoaded);
    void onReadFailed(const QString &box, const QString &key, const QString &message);

    WindowEffects *m_effects = nullptr;
    std::unique_ptr<WindowEffects> m_defaultEffects;
    Reporter m_reporter;
    Reporter m_writeAlert;
    bool m_writeAlertSet = false; // a test's: the disk's alerts go to it too
    std::unique_ptr<DiskAlert> m_diskAlert;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<Navigator> m_window;
};
