// Stand-in for the macOS SDK's AppKit; see Foundation/Foundation.h.
#pragma once

#import <Foundation/Foundation.h>

#define IBOutlet
// Default visibility lets the declared function resolve from another library even under
// -fvisibility=hidden.
#define APPKIT_EXTERN extern __attribute__((visibility("default")))

// Up to the matching end, a plain object pointer without a mark counts as nonnull; nested pointers
// such as argv's are not covered and carry their own _Nonnull.
NS_ASSUME_NONNULL_BEGIN

@interface NSResponder : NSObject
@end

@interface NSWindow : NSResponder
@end

@protocol NSApplicationDelegate <NSObject>
@optional
- (void)applicationWillFinishLaunching:(NSNotification *)notification;
- (void)applicationDidFinishLaunching:(NSNotification *)notification;
- (void)applicationWillTerminate:(NSNotification *)notification;
@end

@interface NSApplication : NSResponder
@property (nullable, weak) id<NSApplicationDelegate> delegate;
@end

APPKIT_EXTERN int NSApplicationMain(int argc, const char *_Nonnull argv[_Nonnull]);

// Only appName may be nil here. The BOOL result is how a caller learns that an open failed and can
// try another application.
@interface NSWorkspace : NSObject
@property (class, readonly, strong) NSWorkspace *sharedWorkspace;
- (BOOL)openFile:(NSString *)fullPath withApplication:(nullable NSString *)appName;
@end

NS_ASSUME_NONNULL_END
