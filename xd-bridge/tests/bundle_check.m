// Checks an assembled macOS-layout xd-bridge.app against what macOS needs to
// start it, and against the macOS build's own settings.
//   bundle-check APP_DIR SOURCE_DIR CMAKE_OUTPUT_NAME CMAKE_DEPLOYMENT_TARGET CMAKE_NIB_NAME
// The last three are read from CMakeLists.txt by the caller. Prints one
// "ok - name" or "not ok - name: reasons" line per check.

#import <Foundation/Foundation.h>

#include <stdio.h>

static int failed;

static void report(NSString *name, NSArray *problems) {
    if ([problems count] == 0) {
        printf("ok - %s\n", [name UTF8String]);
    } else {
        failed++;
        printf("not ok - %s: %s\n", [name UTF8String],
               [[problems componentsJoinedByString:@"; "] UTF8String]);
    }
}

static NSString *arg(char **argv, int i) {
    return [NSString stringWithUTF8String:argv[i]];
}

static void expectKey(NSDictionary *info, NSString *key, NSString *wanted, NSMutableArray *problems) {
    id value = [info objectForKey:key];
    if (![value isEqual:wanted])
        [problems addObject:[NSString stringWithFormat:@"%@ is %@, expected %@", key, value, wanted]];
}

// The one XPath result of the query, as text, or nil.
static NSString *xpathValue(NSXMLDocument *doc, NSString *query) {
    NSArray *nodes = [doc nodesForXPath:query error:NULL];
    return [nodes count] == 1 ? [[nodes objectAtIndex:0] stringValue] : nil;
}

int main(int argc, char **argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: bundle-check APP_DIR SOURCE_DIR OUTPUT_NAME DEPLOYMENT_TARGET NIB_NAME\n");
        return 2;
    }
    @autoreleasepool {
        NSString *app = arg(argv, 1), *src = arg(argv, 2);
        NSString *cmakeExecutable = arg(argv, 3), *cmakeMinimum = arg(argv, 4), *cmakeNib = arg(argv, 5);
        NSFileManager *fm = [NSFileManager defaultManager];
        NSString *contents = [app stringByAppendingPathComponent:@"Contents"];
        NSString *resources = [contents stringByAppendingPathComponent:@"Resources"];

        NSMutableArray *problems = [NSMutableArray array];
        NSDictionary *info = [NSDictionary dictionaryWithContentsOfFile:
                                               [contents stringByAppendingPathComponent:@"Info.plist"]];
        if (info == nil) {
            [problems addObject:@"Contents/Info.plist is missing or not a property list"];
            info = [NSDictionary dictionary];
        }
        expectKey(info, @"CFBundleExecutable", @"xd-bridge", problems);
        expectKey(info, @"CFBundlePackageType", @"APPL", problems);
        expectKey(info, @"LSMinimumSystemVersion", @"10.12", problems);
        expectKey(info, @"NSPrincipalClass", @"NSApplication", problems);
        expectKey(info, @"NSMainNibFile", @"MainMenu", problems);
        NSString *identifier = [info objectForKey:@"CFBundleIdentifier"];
        if ([[identifier componentsSeparatedByString:@"."] count] < 3)
            [problems addObject:[NSString stringWithFormat:@"CFBundleIdentifier %@ is not reverse-DNS", identifier]];
        report(@"Info.plist keys", problems);

        problems = [NSMutableArray array];
        NSString *executable = [[contents stringByAppendingPathComponent:@"MacOS"]
            stringByAppendingPathComponent:[info objectForKey:@"CFBundleExecutable"] ?: @""];
        if (![fm isExecutableFileAtPath:executable])
            [problems addObject:[NSString stringWithFormat:@"no executable %@", executable]];
        report(@"executable at Contents/MacOS/<CFBundleExecutable>", problems);

        problems = [NSMutableArray array];
        NSData *marker = [NSData dataWithContentsOfFile:[resources stringByAppendingPathComponent:@"xd.toquorvane"]];
        if (![marker isEqual:[NSData dataWithContentsOfFile:[src stringByAppendingPathComponent:@"xd.toquorvane"]]])
            [problems addObject:@"Contents/Resources/xd.toquorvane is missing or differs from the source"];
        // ibtool makes the .nib on a Mac; assembled here, the bundle carries the .xib.
        NSString *nibName = [info objectForKey:@"NSMainNibFile"] ?: @"";
        NSString *nibBase = [resources stringByAppendingPathComponent:nibName];
        if (![fm fileExistsAtPath:[nibBase stringByAppendingPathExtension:@"nib"]] &&
            ![fm fileExistsAtPath:[nibBase stringByAppendingPathExtension:@"xib"]])
            [problems addObject:[NSString stringWithFormat:@"no interface file %@.nib in Contents/Resources", nibName]];
        report(@"resources: the marker file and the main interface file", problems);

        problems = [NSMutableArray array];
        NSData *xib = [NSData dataWithContentsOfFile:[src stringByAppendingPathComponent:@"MainMenu.xib"]];
        NSXMLDocument *doc = xib ? [[[NSXMLDocument alloc] initWithData:xib options:0 error:NULL] autorelease] : nil;
        NSString *delegateId = xpathValue(doc, @"/document/objects/customObject[@id='-2' and @customClass='NSApplication']"
                                               @"/connections/outlet[@property='delegate']/@destination");
        NSString *appDelegateId = xpathValue(doc, @"/document/objects/customObject[@customClass='AppDelegate']/@id");
        if (doc == nil)
            [problems addObject:@"MainMenu.xib is missing or not XML"];
        else if (appDelegateId == nil)
            [problems addObject:@"MainMenu.xib makes no AppDelegate"];
        else if (![delegateId isEqual:appDelegateId])
            [problems addObject:@"the AppDelegate is not the application's delegate in MainMenu.xib"];
        report(@"MainMenu.xib makes an AppDelegate the application's delegate", problems);

        problems = [NSMutableArray array];
        if (![cmakeExecutable isEqual:[info objectForKey:@"CFBundleExecutable"]])
            [problems addObject:[NSString stringWithFormat:@"CMake builds %@", cmakeExecutable]];
        if (![cmakeMinimum isEqual:[info objectForKey:@"LSMinimumSystemVersion"]])
            [problems addObject:[NSString stringWithFormat:@"CMake targets macOS %@", cmakeMinimum]];
        if (![cmakeNib isEqual:nibName])
            [problems addObject:[NSString stringWithFormat:@"CMake compiles %@.nib", cmakeNib]];
        report(@"the macOS build agrees with Info.plist", problems);
    }
    return failed == 0 ? 0 : 1;
}
