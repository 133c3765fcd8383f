#import <Cocoa/Cocoa.h>

// Relays Adobe XD's "export to Quorvane" Apple event to the installed Quorvane
// desktop application, then ends the process.
@interface AppDelegate : NSObject <NSApplicationDelegate>
#if __has_feature(objc_arc_weak)
@property (atomic, weak) IBOutlet NSWindow *window;
#else
{
    // GNUstep's Objective-C runtime has no weak references and, with its
    // fragile ABI, does not synthesize instance variables: the property is an
    // unretained reference to a declared one. Nothing here reads it.
    NSWindow *_window;
}
@property (atomic, assign) IBOutlet NSWindow *window;
#endif

// Opens the bundle's marker file with the application named in the user's
// Quorvane path file (by the name "Quorvane" if that fails), then exits with
// status 0. Neither descriptor is read and no reply is written.
- (void)handleXDContentAccess:(NSAppleEventDescriptor *)event
               withReplyEvent:(NSAppleEventDescriptor *)replyEvent;

@end
