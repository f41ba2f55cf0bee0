#pragma once

// The desktop application's entry: one studio per user (a later launch hands its URLs and
// files over and ends), the delegate and the studio's menus handed to the kit's launcher, whose
// event loop is the program's main loop. SIGTERM and SIGINT end through the orderly
// termination like the Quit item. It ends without exit()'s destructors: threads that are never
// joined may still be at work.
struct SorvikMain {
    static int main(int argc, char** argv);
};
