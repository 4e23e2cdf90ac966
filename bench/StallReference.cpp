// A program that does nothing but run the main-thread probe: the hold benchmark runs it beside
// the program under test, in the same session and under the same load, so that a stall of the
// program can be set against what the machine does to a main thread that has no work at all.
#include "Family/MainThreadStallProbe.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    qputenv("TOVREN_MAIN_THREAD_PROBE", "1");
    QGuiApplication app(argc, argv);
    MainThreadStallProbe::startIfAsked();
    return QGuiApplication::exec();
}
