// A second copy of the clipboard program, as far as its history is concerned.
//   clip_store_peer FOLDER
// Opens the history in FOLDER and prints "open", or prints the error and exits 1; then keeps the
// history open until its standard input closes or it is killed.
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 64;
    try {
        ClipStore store(QString::fromLocal8Bit(argv[1]), ClipStoreConfiguration::standard(30, {}));
        std::printf("open\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) { }
    } catch (const ClipStoreFailure& failure) {
        std::printf("%s\n", failure.what());
        return 1;
    }
    return 0;
}
