/*
 * Rethrows a caught exception so that ordinary handlers can sort it into a TFailure. The first
 * matching handler wins, so ESensorNotFound, a std::runtime_error, must be caught before
 * std::exception.
 */
#include "operations/Failure.h"

#include "platform/NumberText.h"
#include "protocol/ReplyDecoder.h"

namespace operations {

TFailure FailureOf(std::exception_ptr failure)
{
    using K = TFailureKind;
    using platform::EConvertError;
    try {
        std::rethrow_exception(failure);
    } catch (const ESensorNotFound&) {
        return {K::SensorNotFound, {}};
    } catch (const protocol::EBadFrame&) {
        return {K::BadFrame, {}};
    } catch (const EConvertError& error) {
        // Only here does the text come from the exception's own Text(), not what().
        return {error.Number() == EConvertError::TNumber::Integer ? K::NotAnInteger : K::NotANumber, error.Text()};
    } catch (const std::exception& error) {
        return {K::Other, QString::fromUtf8(error.what())};
    } catch (...) {
        return {K::Unknown, {}};
    }
}

}  // namespace operations
