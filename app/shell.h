// Brings the program up and down: the data module first, then the four windows; at the end the
// windows go in reverse order and the data module last, whose destruction saves the directory.
// A request to end from outside (a termination signal, the session's end) ends the run the same
// way, after closing whatever modal window is open as its Cancel or close button would.
#pragma once

#include <QObject>

#include <memory>
#include <string>

class DirectoryInUseError;
class InstanceChannel;
class TDM1;
class TFFMAIN;
class TFMFSCAD;
class TFFQRSTSCAD;
class TFFINFO;
class ShutdownRequests;

// A second copy started on the data file that this copy has open: one message says so, the
// running copy is asked to bring its window to the front, and the result is the exit code of a
// run that did nothing.
int RefuseSecondCopy(const DirectoryInUseError &error);

class Shell : public QObject {
    Q_OBJECT
public:
    explicit Shell(const std::string &executablePath);
    ~Shell() override;

    // Ends the run in order: closes the innermost modal window or popup (the editor drops its
    // pending entry as "Esci" does, a message box is answered with its cancel button), one per
    // pass of the event loop, then ends the event loop. From then on errors are written to the
    // standard error output rather than shown in boxes that nobody may be there to close.
    void endRun();
    // True once endRun has ended the event loop; main then does not start it.
    bool ended() const noexcept { return ended_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Brings the main window to the front, with the modal window open over it if any.
    static void showMainWindow();

    // Declared in creation order: members are destroyed in reverse. The requests come first, so
    // that a signal during the load or the save waits instead of ending the process.
    std::unique_ptr<ShutdownRequests> requests_;
    std::unique_ptr<TDM1> dm1_;
    std::unique_ptr<TFFMAIN> main_;
    std::unique_ptr<TFMFSCAD> editor_;
    std::unique_ptr<TFFQRSTSCAD> report_;
    std::unique_ptr<TFFINFO> info_;
    std::unique_ptr<InstanceChannel> channel_;
    bool ending_ = false;
    bool ended_ = false;
};
