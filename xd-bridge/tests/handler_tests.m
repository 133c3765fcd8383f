// Tests of the delegate on GNUstep, headless: its registration, driven through
// launching in AppKit's order, and its hand-over.
//
// The hand-over ends the process, so each scenario runs it in a forked child
// and judges the child's exit status, its log output and the calls that a
// recording stand-in for NSWorkspace saw. The home folder comes from the
// scenario: this program is linked with --wrap=NSHomeDirectory, since
// GNUstep's NSHomeDirectory() ignores $HOME. The program must run from a
// GNUstep-layout bundle (handler-tests.app/handler-tests with a Resources
// folder holding the marker file), which makes the main bundle's resource
// path known.
//
// Prints one "ok - name" or "not ok - name: reasons" line per scenario.

#import "AppDelegate.h"
#import "gnustep/NSAppleEventManager+XdBridge.h"

#include <fcntl.h>
#include <limits.h>
#include <objc/runtime.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

static NSString *const kLogLine = @"Adobe XD CC export to Quorvane";
static NSString *const kInstalledApp = @"/Applications/Quorvane.app";

// Exit status of a child whose hand-over returned instead of ending the
// process, in which another event found a handler, or whose launch event
// found none.
enum { kHandlerReturned = 97, kStrayDispatch = 98, kLaunchEventLost = 99 };

// ---- Seams --------------------------------------------------------------

static NSString *testHome;

NSString *__wrap_NSHomeDirectory(void) {
    return testHome;
}

// What the stand-in workspace answers and where it writes down its calls.
static NSArray *acceptedApplications;  // NSNull stands for "no application"
static NSString *callsFile;
static NSString *stage = @"hand-over";

@interface RecordingWorkspace : NSObject
- (BOOL)openFile:(NSString *)fullPath withApplication:(NSString *)appName;
@end

@implementation RecordingWorkspace

- (BOOL)openFile:(NSString *)fullPath withApplication:(NSString *)appName {
    static NSMutableArray *calls;
    if (calls == nil)
        calls = [[NSMutableArray alloc] init];
    NSMutableDictionary *call = [NSMutableDictionary dictionary];
    [call setObject:fullPath forKey:@"file"];
    if (appName != nil)
        [call setObject:appName forKey:@"application"];
    [call setObject:stage forKey:@"stage"];
    [calls addObject:call];
    // Written after every call: the process may end at any moment.
    [calls writeToFile:callsFile atomically:YES];
    return [acceptedApplications containsObject:appName ? (id)appName : (id)[NSNull null]];
}

@end

static id recordingWorkspace(id self, SEL _cmd) {
    (void)self;
    (void)_cmd;
    static RecordingWorkspace *workspace;
    if (workspace == nil)
        workspace = [[RecordingWorkspace alloc] init];
    return workspace;
}

static void installRecordingWorkspace(void) {
    class_replaceMethod(objc_getMetaClass("NSWorkspace"), @selector(sharedWorkspace),
                        (IMP)recordingWorkspace, "@@:");
}

// ---- Results ------------------------------------------------------------

static int passed, failed;

static void report(NSString *name, NSArray *problems) {
    if ([problems count] == 0) {
        passed++;
        printf("ok - %s\n", [name UTF8String]);
    } else {
        failed++;
        printf("not ok - %s: %s\n", [name UTF8String],
               [[problems componentsJoinedByString:@"; "] UTF8String]);
    }
    fflush(stdout);
}

static NSString *quoted(id value) {
    if (value == nil || value == [NSNull null])
        return @"nil";
    NSString *s = [value stringByReplacingOccurrencesOfString:@"\n" withString:@"\\n"];
    return [NSString stringWithFormat:@"\"%@\"", s];
}

// ---- Running the hand-over in a child -----------------------------------

typedef void (*ChildBody)(void);

typedef struct {
    int status;       // as from waitpid
    NSArray *calls;   // what the workspace saw, in order
    NSString *log;    // the child's standard error
} Outcome;

static NSString *makeHome(NSString *name) {
    NSString *base = [NSString stringWithUTF8String:getenv("XD_TEST_TMP")];
    NSString *home = [base stringByAppendingPathComponent:name];
    NSFileManager *fm = [NSFileManager defaultManager];
    [fm removeItemAtPath:home error:NULL];
    [fm createDirectoryAtPath:home withIntermediateDirectories:YES attributes:nil error:NULL];
    return home;
}

static void writePathFile(NSString *home, NSData *content) {
    NSString *dir = [home stringByAppendingPathComponent:@"Library/Application Support/Quorvane"];
    [[NSFileManager defaultManager] createDirectoryAtPath:dir
                              withIntermediateDirectories:YES attributes:nil error:NULL];
    [content writeToFile:[dir stringByAppendingPathComponent:@"path"] atomically:NO];
}

static Outcome runInChild(NSString *home, ChildBody body) {
    testHome = home;
    callsFile = [home stringByAppendingPathComponent:@"calls.plist"];
    NSString *logFile = [home stringByAppendingPathComponent:@"stderr.txt"];

    // The child's exit() flushes what it inherited; nothing may be pending.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open([logFile fileSystemRepresentation], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
        // A hand-over that hangs fails its scenario instead of the whole run.
        alarm(10);
        body();
        _exit(kHandlerReturned);
    }
    Outcome outcome = {0, nil, nil};
    waitpid(pid, &outcome.status, 0);
    outcome.calls = [NSArray arrayWithContentsOfFile:callsFile];
    if (outcome.calls == nil)
        outcome.calls = [NSArray array];
    outcome.log = [NSString stringWithContentsOfFile:logFile encoding:NSUTF8StringEncoding error:NULL];
    return outcome;
}

static void checkExitedWithZero(Outcome o, NSMutableArray *problems) {
    if (WIFSIGNALED(o.status))
        [problems addObject:[NSString stringWithFormat:@"child died of signal %d", WTERMSIG(o.status)]];
    else if (WEXITSTATUS(o.status) == kHandlerReturned)
        [problems addObject:@"the hand-over returned instead of ending the process"];
    else if (WEXITSTATUS(o.status) != 0)
        [problems addObject:[NSString stringWithFormat:@"exit status %d, expected 0", WEXITSTATUS(o.status)]];
}

static void checkLoggedOnce(Outcome o, NSMutableArray *problems) {
    NSUInteger lines = 0;
    for (NSString *line in [o.log componentsSeparatedByString:@"\n"])
        if ([line hasSuffix:kLogLine])
            lines++;
    if (lines != 1)
        [problems addObject:[NSString stringWithFormat:@"log line \"%@\" written %lu times, log: %@",
                                                       kLogLine, (unsigned long)lines, quoted(o.log)]];
}

static NSString *expectedMarkerPath;

// expected: the applications of the expected opens, in order (NSNull: none).
static void checkOpens(Outcome o, NSArray *expected, NSMutableArray *problems) {
    NSMutableArray *seen = [NSMutableArray array];
    for (NSDictionary *call in o.calls) {
        [seen addObject:quoted([call objectForKey:@"application"])];
        if (![[call objectForKey:@"file"] isEqual:expectedMarkerPath])
            [problems addObject:[NSString stringWithFormat:@"opened %@, expected the marker %@",
                                                           quoted([call objectForKey:@"file"]),
                                                           quoted(expectedMarkerPath)]];
    }
    NSMutableArray *wanted = [NSMutableArray array];
    for (id app in expected)
        [wanted addObject:quoted(app)];
    if (![seen isEqual:wanted])
        [problems addObject:[NSString stringWithFormat:@"opens with [%@], expected [%@]",
                                                       [seen componentsJoinedByString:@", "],
                                                       [wanted componentsJoinedByString:@", "]]];
}

static void handOver(void) {
    @autoreleasepool {
        AppDelegate *delegate = [[AppDelegate alloc] init];
        [delegate handleXDContentAccess:[[[NSAppleEventDescriptor alloc] init] autorelease]
                         withReplyEvent:[[[NSAppleEventDescriptor alloc] init] autorelease]];
    }
}

// ---- Launching ----------------------------------------------------------

static void notifyDelegate(AppDelegate *delegate, SEL selector, NSString *name) {
    // AppKit sends a delegate only the launch notifications it implements.
    if ([delegate respondsToSelector:selector])
        [delegate performSelector:selector withObject:[NSNotification notificationWithName:name object:nil]];
}

// Launches the delegate in AppKit's order: will-finish, then the Apple event
// the application was launched with, then did-finish. Returns whether that
// event found a handler (when it is 'XdEt'/'CaWf', the process ends first).
static BOOL launch(AppDelegate *delegate, AEEventClass eventClass, AEEventID eventID) {
    notifyDelegate(delegate, @selector(applicationWillFinishLaunching:),
                   NSApplicationWillFinishLaunchingNotification);
    stage = @"the launch event";
    BOOL handled = [[NSAppleEventManager sharedAppleEventManager] dispatchEventClass:eventClass
                                                                             eventID:eventID];
    stage = @"did-finish";
    notifyDelegate(delegate, @selector(applicationDidFinishLaunching:),
                   NSApplicationDidFinishLaunchingNotification);
    stage = @"after launching";
    return handled;
}

// Each scenario starts with no handler, as a process does.
static void forgetHandlers(void) {
    NSAppleEventManager *manager = [NSAppleEventManager sharedAppleEventManager];
    for (XdEventHandlerRegistration *r in [manager eventHandlerRegistrations])
        [manager removeEventHandlerForEventClass:r.eventClass andEventID:r.eventID];
}

// ---- Scenarios ----------------------------------------------------------

static void testHandOver(void) {
    NSNull *none = [NSNull null];
    static const char latin1Path[] = "/Applications/Quorv\xe1ne.app";
    NSData *notUtf8 = [NSData dataWithBytes:latin1Path length:sizeof latin1Path - 1];
    struct {
        NSString *name;
        id pathFile;          // NSString (written as UTF-8), NSData, or nil for no file
        NSArray *accepted;    // applications the workspace opens the file with
        NSArray *expected;    // applications of the opens the handler asks for
    } cases[] = {
        {@"path file names the application: one open, no fallback",
         kInstalledApp, [NSArray arrayWithObject:kInstalledApp],
         [NSArray arrayWithObject:kInstalledApp]},
        {@"path file with a trailing line break: passed unchanged, fallback after the failed open",
         @"/Applications/Quorvane.app\n", [NSArray arrayWithObjects:kInstalledApp, @"Quorvane", nil],
         [NSArray arrayWithObjects:@"/Applications/Quorvane.app\n", @"Quorvane", nil]},
        {@"no path file: open asked with no application, then fallback by name",
         nil, [NSArray arrayWithObject:@"Quorvane"],
         [NSArray arrayWithObjects:none, @"Quorvane", nil]},
        {@"no path file, the default application opens the marker: no fallback",
         nil, [NSArray arrayWithObject:none],
         [NSArray arrayWithObject:none]},
        {@"path file read as UTF-8",
         @"/Users/J\u00f6rg/Applications/Quorvane.app",
         [NSArray arrayWithObject:@"/Users/J\u00f6rg/Applications/Quorvane.app"],
         [NSArray arrayWithObject:@"/Users/J\u00f6rg/Applications/Quorvane.app"]},
        {@"path file that is not UTF-8 reads as none",
         notUtf8, [NSArray arrayWithObject:@"Quorvane"],
         [NSArray arrayWithObjects:none, @"Quorvane", nil]},
        {@"stale path and no application by name: both opens fail, still exit 0",
         @"/Applications/Old Quorvane.app", [NSArray array],
         [NSArray arrayWithObjects:@"/Applications/Old Quorvane.app", @"Quorvane", nil]},
    };

    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        @autoreleasepool {
            NSString *home = makeHome([NSString stringWithFormat:@"hand-over-%zu", i]);
            id content = cases[i].pathFile;
            if ([content isKindOfClass:[NSString class]])
                content = [content dataUsingEncoding:NSUTF8StringEncoding];
            if (content != nil)
                writePathFile(home, content);
            acceptedApplications = cases[i].accepted;

            Outcome o = runInChild(home, handOver);
            NSMutableArray *problems = [NSMutableArray array];
            checkExitedWithZero(o, problems);
            checkLoggedOnce(o, problems);
            checkOpens(o, cases[i].expected, problems);
            report(cases[i].name, problems);
        }
    }
}

static void testRegistration(void) {
    forgetHandlers();
    AppDelegate *delegate = [[[AppDelegate alloc] init] autorelease];
    notifyDelegate(delegate, @selector(applicationWillFinishLaunching:),
                   NSApplicationWillFinishLaunchingNotification);

    NSMutableArray *problems = [NSMutableArray array];
    NSArray *registrations = [[NSAppleEventManager sharedAppleEventManager] eventHandlerRegistrations];
    if ([registrations count] != 1) {
        [problems addObject:[NSString stringWithFormat:@"%lu handlers registered, expected 1",
                                                       (unsigned long)[registrations count]]];
    } else {
        XdEventHandlerRegistration *r = [registrations objectAtIndex:0];
        if (r.eventClass != 0x58644574)
            [problems addObject:[NSString stringWithFormat:@"event class 0x%08x, expected 'XdEt'", r.eventClass]];
        if (r.eventID != 0x43615766)
            [problems addObject:[NSString stringWithFormat:@"event ID 0x%08x, expected 'CaWf'", r.eventID]];
        if (r.handler != delegate)
            [problems addObject:@"the handler is not the delegate"];
        if (!sel_isEqual(r.selector, @selector(handleXDContentAccess:withReplyEvent:)))
            [problems addObject:[NSString stringWithFormat:@"selector %s", sel_getName(r.selector)]];
        else if (![delegate respondsToSelector:r.selector])
            [problems addObject:@"the delegate does not implement the selector"];
    }
    report(@"will-finish registers the delegate for 'XdEt'/'CaWf' with the hand-over's selector", problems);
    forgetHandlers();
}

static void exportLaunchesTheBridge(void) {
    @autoreleasepool {
        forgetHandlers();
        AppDelegate *delegate = [[AppDelegate alloc] init];
        if (!launch(delegate, 'XdEt', 'CaWf'))
            _exit(kLaunchEventLost);
    }
}

static void testLaunchEvent(void) {
    NSString *home = makeHome(@"launch-event");
    writePathFile(home, [kInstalledApp dataUsingEncoding:NSUTF8StringEncoding]);
    acceptedApplications = [NSArray arrayWithObject:kInstalledApp];

    Outcome o = runInChild(home, exportLaunchesTheBridge);
    NSMutableArray *problems = [NSMutableArray array];
    if (WIFEXITED(o.status) && WEXITSTATUS(o.status) == kLaunchEventLost)
        [problems addObject:@"the launch event found no handler"];
    else
        checkExitedWithZero(o, problems);
    checkLoggedOnce(o, problems);
    checkOpens(o, [NSArray arrayWithObject:kInstalledApp], problems);
    for (NSDictionary *call in o.calls)
        if (![[call objectForKey:@"stage"] isEqual:@"the launch event"])
            [problems addObject:[NSString stringWithFormat:@"an open during %@", [call objectForKey:@"stage"]]];
    report(@"an export that launches the bridge is handed over as it arrives, before did-finish", problems);
}

static void registerAndDispatch(void) {
    @autoreleasepool {
        forgetHandlers();
        AppDelegate *delegate = [[AppDelegate alloc] init];
        // Started by hand: launched with the system's open-application event.
        if (launch(delegate, 'aevt', 'oapp'))
            _exit(kStrayDispatch);
        NSAppleEventManager *manager = [NSAppleEventManager sharedAppleEventManager];
        // Near misses: the ID alone, class and ID swapped, and the open-application event again.
        stage = @"other events";
        if ([manager dispatchEventClass:'XdEt' eventID:'CaWx'] ||
            [manager dispatchEventClass:'CaWf' eventID:'XdEt'] ||
            [manager dispatchEventClass:'aevt' eventID:'oapp'])
            _exit(kStrayDispatch);
        stage = @"XdEt/CaWf";
        [manager dispatchEventClass:'XdEt' eventID:'CaWf'];
    }
}

static void testDispatch(void) {
    NSString *home = makeHome(@"dispatch");
    writePathFile(home, [kInstalledApp dataUsingEncoding:NSUTF8StringEncoding]);
    acceptedApplications = [NSArray arrayWithObject:kInstalledApp];

    Outcome o = runInChild(home, registerAndDispatch);
    NSMutableArray *problems = [NSMutableArray array];
    if (WIFEXITED(o.status) && WEXITSTATUS(o.status) == kStrayDispatch)
        [problems addObject:@"another event found a handler"];
    else
        checkExitedWithZero(o, problems);
    for (NSDictionary *call in o.calls)
        if (![[call objectForKey:@"stage"] isEqual:@"XdEt/CaWf"])
            [problems addObject:[NSString stringWithFormat:@"an open during %@", [call objectForKey:@"stage"]]];
    checkOpens(o, [NSArray arrayWithObject:kInstalledApp], problems);
    report(@"started by hand: only a later 'XdEt'/'CaWf' reaches the hand-over, which then runs to exit 0", problems);
}

static void testMarkerInBundle(void) {
    NSMutableArray *problems = [NSMutableArray array];
    if (![[NSFileManager defaultManager] fileExistsAtPath:expectedMarkerPath])
        [problems addObject:[NSString stringWithFormat:@"no file at %@", expectedMarkerPath]];
    report(@"the marker the hand-over opens is the bundle's resource", problems);
}

int main(void) {
    @autoreleasepool {
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0 || getenv("XD_TEST_TMP") == NULL) {
            fprintf(stderr, "handler-tests: needs /proc/self/exe and XD_TEST_TMP\n");
            return 2;
        }
        exe[n] = '\0';
        expectedMarkerPath = [[[[NSString stringWithUTF8String:exe] stringByDeletingLastPathComponent]
            stringByAppendingPathComponent:@"Resources/xd.toquorvane"] retain];

        installRecordingWorkspace();
        testRegistration();
        testLaunchEvent();
        testHandOver();
        testDispatch();
        testMarkerInBundle();
    }
    return failed == 0 ? 0 : 1;
}
