// Checks xd-bridge.app trees built by the Mac build (configured as if for
// macOS, tests/pretend-macos) against what macOS needs to start them, and the
// interface file they are built from.
//   bundle-check SOURCE_DIR LABEL APP_DIR [LABEL APP_DIR ...]
// LABEL starts the name of each check of that tree.
// The executable is the pretend build's placeholder, which records its link
// line; the nib is the ibtool stand-in's, which records its minimum system
// version. Prints one "ok - name" or "not ok - name: reasons" line per check.

#import <Foundation/Foundation.h>

#include <stdio.h>
#include <string.h>

static int failed;

static void report(NSString *name, NSArray *problems) {
    if ([problems count] == 0) {
        printf("ok - %s\n", [name UTF8String]);
    } else {
        failed++;
        printf("not ok - %s: %s\n", [name UTF8String], [[problems componentsJoinedByString:@"; "] UTF8String]);
    }
}

static void expectKey(NSDictionary *info, NSString *key, id wanted, NSMutableArray *problems) {
    id value = [info objectForKey:key];
    if (![value isEqual:wanted])
        [problems addObject:[NSString stringWithFormat:@"%@ is %@, expected %@", key, value, wanted]];
}

// The one XPath result of the query, as text, or nil.
static NSString *xpathValue(NSXMLDocument *doc, NSString *query) {
    NSArray *nodes = [doc nodesForXPath:query error:NULL];
    return [nodes count] == 1 ? [[nodes objectAtIndex:0] stringValue] : nil;
}

// What ibtool writes: a NIBArchive or a binary keyed archive; never the XML
// of an interface file.
static BOOL isCompiledNib(NSString *path) {
    NSData *data = [NSData dataWithContentsOfFile:path];
    const char *bytes = [data bytes];
    return ([data length] >= 10 && memcmp(bytes, "NIBArchive", 10) == 0) ||
           ([data length] >= 8 && memcmp(bytes, "bplist00", 8) == 0);
}

// The compiled nib at path, one file or a folder holding keyedobjects.nib
// (and nibs for later systems): the file the application loads on the
// minimum system, or nil with the reason added to problems.
static NSString *loadedNibFile(NSString *path, NSMutableArray *problems) {
    NSFileManager *fm = [NSFileManager defaultManager];
    BOOL folder = NO;
    if (![fm fileExistsAtPath:path isDirectory:&folder]) {
        [problems addObject:[NSString stringWithFormat:@"no %@", [path lastPathComponent]]];
        return nil;
    }
    if (!folder) {
        if (isCompiledNib(path))
            return path;
        [problems addObject:[NSString stringWithFormat:@"%@ is not a compiled nib", [path lastPathComponent]]];
        return nil;
    }
    NSUInteger known = [problems count];
    NSArray *entries = [fm contentsOfDirectoryAtPath:path error:NULL];
    if (![entries containsObject:@"keyedobjects.nib"])
        [problems addObject:[NSString stringWithFormat:@"%@ is a folder without keyedobjects.nib (holds [%@])",
                                                       [path lastPathComponent],
                                                       [entries componentsJoinedByString:@", "]]];
    for (NSString *entry in entries)
        if (!isCompiledNib([path stringByAppendingPathComponent:entry]))
            [problems addObject:[NSString stringWithFormat:@"%@/%@ is not a compiled nib",
                                                           [path lastPathComponent], entry]];
    return [problems count] == known ? [path stringByAppendingPathComponent:@"keyedobjects.nib"] : nil;
}

static void checkBundle(NSString *label, NSString *app, NSString *src) {
    NSFileManager *fm = [NSFileManager defaultManager];
    NSString *contents = [app stringByAppendingPathComponent:@"Contents"];
    NSString *resources = [contents stringByAppendingPathComponent:@"Resources"];
    NSMutableArray *problems = [NSMutableArray array];
    NSDictionary *info = [NSDictionary dictionaryWithContentsOfFile:
                                           [contents stringByAppendingPathComponent:@"Info.plist"]];
    if (info == nil) {
        [problems addObject:@"Contents/Info.plist is missing or not a property list"];
        info = [NSDictionary dictionary];
    } else if (![info isEqual:[NSDictionary dictionaryWithContentsOfFile:
                                               [src stringByAppendingPathComponent:@"Info.plist"]]]) {
        [problems addObject:@"Contents/Info.plist differs from the source's Info.plist"];
    }
    expectKey(info, @"CFBundleExecutable", @"xd-bridge", problems);
    expectKey(info, @"CFBundlePackageType", @"APPL", problems);
    expectKey(info, @"LSMinimumSystemVersion", @"10.12", problems);
    expectKey(info, @"NSPrincipalClass", @"NSApplication", problems);
    expectKey(info, @"NSMainNibFile", @"MainMenu", problems);
    // Started by Adobe XD, the bridge shows no Dock icon and no menu bar.
    expectKey(info, @"LSUIElement", [NSNumber numberWithBool:YES], problems);
    NSString *identifier = [info objectForKey:@"CFBundleIdentifier"];
    if ([[identifier componentsSeparatedByString:@"."] count] < 3)
        [problems addObject:[NSString stringWithFormat:@"CFBundleIdentifier %@ is not reverse-DNS", identifier]];
    report([label stringByAppendingString:@"Info.plist keys"], problems);

    NSString *minimum = [info objectForKey:@"LSMinimumSystemVersion"] ?: @"";

    problems = [NSMutableArray array];
    NSString *executable = [[contents stringByAppendingPathComponent:@"MacOS"]
        stringByAppendingPathComponent:[info objectForKey:@"CFBundleExecutable"] ?: @""];
    NSString *linkLine = nil;
    if (![fm isExecutableFileAtPath:executable]) {
        [problems addObject:[NSString stringWithFormat:@"no executable %@", executable]];
    } else {
        linkLine = [NSString stringWithContentsOfFile:executable encoding:NSUTF8StringEncoding error:NULL];
        if (linkLine == nil || [linkLine rangeOfString:@"placeholder linked by: ld "].location == NSNotFound)
            [problems addObject:@"the executable is not the link step's placeholder"];
    }
    report([label stringByAppendingString:@"executable at Contents/MacOS/<CFBundleExecutable>"], problems);

    problems = [NSMutableArray array];
    NSData *marker = [NSData dataWithContentsOfFile:[resources stringByAppendingPathComponent:@"xd.toquorvane"]];
    if (![marker isEqual:[NSData dataWithContentsOfFile:[src stringByAppendingPathComponent:@"xd.toquorvane"]]])
        [problems addObject:@"Contents/Resources/xd.toquorvane is missing or differs from the source"];
    NSString *nibName = [info objectForKey:@"NSMainNibFile"] ?: @"";
    NSString *nibFile = loadedNibFile(
        [[resources stringByAppendingPathComponent:nibName] stringByAppendingPathExtension:@"nib"], problems);
    report([label stringByAppendingString:@"resources: the marker file and the compiled main nib"], problems);

    // The deployment target of the build (CMAKE_OSX_DEPLOYMENT_TARGET)
    // reaches the link and ibtool, and is Info.plist's minimum system.
    problems = [NSMutableArray array];
    if (linkLine != nil) {
        if ([linkLine rangeOfString:@" -arch x86_64 "].location == NSNotFound)
            [problems addObject:@"not linked for x86_64"];
        BOOL versionFound = NO;
        for (NSString *flag in [NSArray arrayWithObjects:@"-macosx_version_min", @"-platform_version macos", nil])
            for (NSString *end in [NSArray arrayWithObjects:@" ", @".0 ", nil])
                if ([linkLine rangeOfString:[NSString stringWithFormat:@" %@ %@%@", flag, minimum, end]].location !=
                    NSNotFound)
                    versionFound = YES;
        if (!versionFound)
            [problems addObject:[NSString stringWithFormat:@"not linked for macOS %@: %@", minimum,
                                                           [linkLine stringByTrimmingCharactersInSet:
                                                                         [NSCharacterSet newlineCharacterSet]]]];
    }
    if (nibFile != nil) {
        NSString *nib = [NSString stringWithContentsOfFile:nibFile encoding:NSUTF8StringEncoding error:NULL];
        if ([nib rangeOfString:[NSString stringWithFormat:@" minimum %@\n", minimum]].location == NSNotFound)
            [problems addObject:[NSString stringWithFormat:@"the nib is not compiled for macOS %@", minimum]];
    }
    if (linkLine == nil && nibFile == nil)
        [problems addObject:@"neither an executable nor a nib to look at"];
    report([label stringByAppendingString:@"the link and the nib are for x86_64 and Info.plist's minimum system"],
           problems);

}

// What the nib makes when it loads.
static void checkInterface(NSString *src) {
    NSMutableArray *problems = [NSMutableArray array];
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
}

int main(int argc, char **argv) {
    if (argc < 4 || argc % 2 != 0) {
        fprintf(stderr, "usage: bundle-check SOURCE_DIR LABEL APP_DIR [LABEL APP_DIR ...]\n");
        return 2;
    }
    @autoreleasepool {
        NSString *src = [NSString stringWithUTF8String:argv[1]];
        for (int i = 2; i < argc; i += 2)
            checkBundle([NSString stringWithUTF8String:argv[i]], [NSString stringWithUTF8String:argv[i + 1]], src);
        checkInterface(src);
    }
    return failed == 0 ? 0 : 1;
}
