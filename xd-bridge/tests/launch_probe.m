// Preloaded (LD_PRELOAD) into the GNUstep build of the bridge when run.sh
// starts it for real under Xvfb, it stands in for Adobe XD launching the
// bridge with its export event: it delivers 'XdEt'/'CaWf' where AppKit
// delivers the event that launched an application, after will-finish and just
// before did-finish is posted. It writes what it found then to the file named
// by XD_PROBE_REPORT, one fact a line:
//   delegate CLASS              the application's delegate (made by the nib)
//   events before launch N      events the application dispatched before it
//   handler CLASS/ID SELECTOR   each registered handler that is the delegate
//   handler CLASS/ID other      each one that is not
//   open FILE with APPLICATION  each open asked of NSWorkspace, which records
//                               it and answers NO, launching nothing
// The hand-over then ends the process. A launch event that finds no handler is
// written down as "launch event not handled" and ends the process with status
// 3 (on a Mac the bridge would stay running); a handler that returns is
// written down as "launch event handled". A start that hangs ends after ten
// seconds (SIGALRM).

#define _GNU_SOURCE // program_invocation_short_name

#import <AppKit/AppKit.h>

#import "gnustep/NSAppleEventManager+XdBridge.h"

#include <errno.h>  // program_invocation_short_name
#include <objc/runtime.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static FILE *reportFile;
static BOOL launchEventSent;
static unsigned eventsBeforeLaunch;

static void note(NSString *fact) {
    fprintf(reportFile, "%s\n", [fact UTF8String]);
    fflush(reportFile);
}

static NSString *fourCharacters(uint32_t code) {
    return [NSString stringWithFormat:@"%c%c%c%c", (char)(code >> 24), (char)(code >> 16), (char)(code >> 8),
                                      (char)code];
}

static void sendLaunchEvent(void) {
    launchEventSent = YES;
    id delegate = [NSApp delegate];
    note([NSString stringWithFormat:@"delegate %s", delegate ? class_getName(object_getClass(delegate)) : "nil"]);
    note([NSString stringWithFormat:@"events before launch %u", eventsBeforeLaunch]);
    NSAppleEventManager *manager = [NSAppleEventManager sharedAppleEventManager];
    for (XdEventHandlerRegistration *r in [manager eventHandlerRegistrations])
        note([NSString stringWithFormat:@"handler %@/%@ %s", fourCharacters(r.eventClass), fourCharacters(r.eventID),
                                        r.handler == delegate ? sel_getName(r.selector) : "other"]);
    if ([manager dispatchEventClass:'XdEt' eventID:'CaWf']) {
        note(@"launch event handled");
    } else {
        note(@"launch event not handled");
        _exit(3);
    }
}

// GNUstep's -finishLaunching posts did-finish through one of these.
static IMP postNotification, postNotificationNameObject, postNotificationNameObjectUserInfo;

static void beforePosting(NSString *name) {
    if (!launchEventSent && [name isEqual:NSApplicationDidFinishLaunchingNotification])
        sendLaunchEvent();
}

static void probePostNotification(id self, SEL _cmd, NSNotification *notification) {
    beforePosting([notification name]);
    ((void (*)(id, SEL, id))postNotification)(self, _cmd, notification);
}

static void probePostNotificationNameObject(id self, SEL _cmd, NSString *name, id object) {
    beforePosting(name);
    ((void (*)(id, SEL, id, id))postNotificationNameObject)(self, _cmd, name, object);
}

static void probePostNotificationNameObjectUserInfo(id self, SEL _cmd, NSString *name, id object, id userInfo) {
    beforePosting(name);
    ((void (*)(id, SEL, id, id, id))postNotificationNameObjectUserInfo)(self, _cmd, name, object, userInfo);
}

static IMP sendEvent;

static void probeSendEvent(id self, SEL _cmd, NSEvent *event) {
    if (!launchEventSent)
        eventsBeforeLaunch++;
    ((void (*)(id, SEL, id))sendEvent)(self, _cmd, event);
}

// Initialised, NSWorkspace would start GNUstep's notification daemon (gdnc),
// which outlives the test; the bridge only ever asks it to open a file.
static id probeSharedWorkspace(id self, SEL _cmd) {
    (void)self;
    (void)_cmd;
    static id workspace;
    if (workspace == nil)
        workspace = class_createInstance([NSWorkspace class], 0);
    return workspace;
}

static BOOL probeOpenFile(id self, SEL _cmd, NSString *file, NSString *application) {
    (void)self;
    (void)_cmd;
    note([NSString stringWithFormat:@"open %@ with %@", file, application ?: @"nil"]);
    return NO;
}

@interface XdLaunchProbe : NSObject
@end

@implementation XdLaunchProbe

+ (void)load {
    // Programs the bridge starts inherit the preload; only the bridge is meant.
    unsetenv("LD_PRELOAD");
    const char *path = getenv("XD_PROBE_REPORT");
    if (strcmp(program_invocation_short_name, "xd-bridge") != 0 || path == NULL ||
        (reportFile = fopen(path, "w")) == NULL)
        return;
    // Before main: no pool is in place yet.
    @autoreleasepool {
        alarm(10);
        Class center = [NSNotificationCenter class];
        postNotification = class_replaceMethod(center, @selector(postNotification:),
                                               (IMP)probePostNotification, "v@:@");
        postNotificationNameObject = class_replaceMethod(center, @selector(postNotificationName:object:),
                                                         (IMP)probePostNotificationNameObject, "v@:@@");
        postNotificationNameObjectUserInfo =
            class_replaceMethod(center, @selector(postNotificationName:object:userInfo:),
                                (IMP)probePostNotificationNameObjectUserInfo, "v@:@@@");
        sendEvent = class_replaceMethod([NSApplication class], @selector(sendEvent:), (IMP)probeSendEvent, "v@:@");
        IMP sharedWorkspace = class_replaceMethod(object_getClass([NSWorkspace class]), @selector(sharedWorkspace),
                                                  (IMP)probeSharedWorkspace, "@@:");
        IMP openFile = class_replaceMethod([NSWorkspace class], @selector(openFile:withApplication:),
                                           (IMP)probeOpenFile, "C@:@@");
        // Each replaced a method of that very class, or the probe sees nothing.
        if (!postNotification || !postNotificationNameObject || !postNotificationNameObjectUserInfo || !sendEvent ||
            !sharedWorkspace || !openFile) {
            note(@"probe not installed: GNUstep's classes have changed");
            _exit(4);
        }
    }
}

@end
