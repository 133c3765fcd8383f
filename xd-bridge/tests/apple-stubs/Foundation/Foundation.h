// Stand-in for the macOS SDK's Foundation, for compile checks on Linux. It
// declares only what xd-bridge uses, with the SDK's own signatures and
// nullability, so a misspelt selector or a wrong argument type fails here as
// it would against the real SDK.
#pragma once

#define NS_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define NS_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")
#define FOUNDATION_EXPORT extern __attribute__((visibility("default")))
#define NS_FORMAT_FUNCTION(F, A) __attribute__((format(__NSString__, F, A)))

// On x86_64 macOS, as in <objc/objc.h>.
typedef signed char BOOL;
#define YES ((BOOL)1)
#define NO ((BOOL)0)
#define nil ((id)0)
#define NULL ((void *)0)

typedef long NSInteger;
typedef unsigned long NSUInteger;

// <stdlib.h>, which the real Foundation brings in.
void exit(int status) __attribute__((noreturn));

// CoreServices (AE/AEDataModel.h).
typedef unsigned int UInt32;
typedef UInt32 FourCharCode;
typedef FourCharCode AEEventClass;
typedef FourCharCode AEEventID;

NS_ASSUME_NONNULL_BEGIN

@protocol NSObject
- (BOOL)isEqual:(nullable id)object;
- (BOOL)respondsToSelector:(SEL)aSelector;
@end

__attribute__((objc_root_class))
@interface NSObject <NSObject> {
    Class isa;
}
+ (instancetype)alloc;
+ (instancetype)new;
- (instancetype)init;
@end

@interface NSError : NSObject
@end

typedef NSUInteger NSStringEncoding;
enum {
    NSUTF8StringEncoding = 4,
};

@interface NSString : NSObject
+ (nullable instancetype)stringWithContentsOfFile:(NSString *)path
                                         encoding:(NSStringEncoding)enc
                                            error:(NSError **)error;
// NSPathUtilities.h
- (NSString *)stringByAppendingPathComponent:(NSString *)str;
@end

@interface NSBundle : NSObject
@property (class, readonly, strong) NSBundle *mainBundle;
@property (nullable, readonly, copy) NSString *resourcePath;
@end

@interface NSNotification : NSObject
@end

@interface NSAppleEventDescriptor : NSObject
@end

@interface NSAppleEventManager : NSObject
+ (NSAppleEventManager *)sharedAppleEventManager;
- (void)setEventHandler:(id)handler
            andSelector:(SEL)handleEventSelector
          forEventClass:(AEEventClass)eventClass
             andEventID:(AEEventID)eventID;
@end

FOUNDATION_EXPORT NSString *NSHomeDirectory(void);
FOUNDATION_EXPORT void NSLog(NSString *format, ...) NS_FORMAT_FUNCTION(1, 2);

NS_ASSUME_NONNULL_END
