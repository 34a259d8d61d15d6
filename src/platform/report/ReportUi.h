#pragma once
// The report's windows, all modal: the program shows Qt windows, tests a
// scripted stand-in. The report component itself has no widgets.
class QObject;

namespace norva {

class Report;
struct ReportPages;

class ReportUi {
public:
    virtual ~ReportUi() = default;
    // Preview of the printed pages; returns when the operator closes it. Printing
    // to a file from it (offered when the report allows it) writes TextFileName.
    virtual void preview(Report& report, const ReportPages& pages) = 0;
    // The print dialog before a file is written: true to go on and write
    // TextFileName (the dialog may have changed it), false when nothing more
    // is to be done (cancelled, or printed to a printer by the dialog itself).
    virtual bool printDialog(Report& report) = 0;
    // The end-user designer on the live report; its save writes the layout to
    // the report's template file name without asking.
    virtual void designer(Report& report) = 0;
    // The designer opened from a window of the program, which owns it while it is
    // shown; a stand-in without windows of its own has no use for the owner.
    virtual void designerOver(Report& report, QObject* /*owner*/) { designer(report); }
    // The progress window with a Cancel button while a PDF file prints: opened by
    // beginProgress, told the pages done and to do (to do 0 while the pages are
    // laid out), closed by endProgress. progress returns false once the operator
    // has cancelled. Without such a window printing just goes on.
    virtual void beginProgress(Report&) {}
    virtual bool progress(int /*done*/, int /*total*/) { return true; }
    virtual void endProgress() {}
};

}  // namespace norva
