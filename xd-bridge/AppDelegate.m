#import "AppDelegate.h"

#ifdef GNUSTEP
#import "gnustep/NSAppleEventManager+XdBridge.h"
#endif

// The event Adobe XD sends when a design is exported to Quorvane.
static const AEEventClass kXdExportEventClass = 'XdEt';
static const AEEventID kXdExportEventID = 'CaWf';

@implementation AppDelegate

@synthesize window = _window;

// AppKit delivers the Apple event that launched the application while it
// finishes launching, after this and before -applicationDidFinishLaunching:.
// Adobe XD may start the bridge with its export event: registered any later,
// that event would find no handler and the bridge would stay running, unseen.
- (void)applicationWillFinishLaunching:(NSNotification *)notification {
    [[NSAppleEventManager sharedAppleEventManager]
        setEventHandler:self
            andSelector:@selector(handleXDContentAccess:withReplyEvent:)
          forEventClass:kXdExportEventClass
             andEventID:kXdExportEventID];
}

- (void)applicationDidFinishLaunching:(NSNotification *)notification {
}

- (void)applicationWillTerminate:(NSNotification *)notification {
}

- (void)handleXDContentAccess:(NSAppleEventDescriptor *)event
               withReplyEvent:(NSAppleEventDescriptor *)replyEvent {
    NSLog(@"Adobe XD CC export to Quorvane");

    NSString *markerPath = [[[NSBundle mainBundle] resourcePath]
        stringByAppendingPathComponent:@"xd.toquorvane"];
    NSString *pathFile = [NSHomeDirectory()
        stringByAppendingPathComponent:@"Library/Application Support/Quorvane/path"];

    // The desktop application writes this file; its content is taken exactly
    // as written (a trailing line break included). A path that does not open
    // is covered by the fallback below, so nothing is cleaned up here.
    NSString *applicationPath = [NSString stringWithContentsOfFile:pathFile
                                                          encoding:NSUTF8StringEncoding
                                                             error:NULL];

    if (![[NSWorkspace sharedWorkspace] openFile:markerPath
                                 withApplication:applicationPath]) {
        [[NSWorkspace sharedWorkspace] openFile:markerPath
                                withApplication:@"Quorvane"];
    }

    // The bridge has done its one job; Adobe XD expects no reply.
    exit(0);
}

@end
