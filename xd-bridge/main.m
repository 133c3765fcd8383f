#import <Cocoa/Cocoa.h>

// MainMenu (the bundle's main interface file) makes the AppDelegate.
int main(int argc, const char *argv[]) {
    return NSApplicationMain(argc, argv);
}
