#pragma once

// A set of lambdas as one visitor, for std::visit over a variant: each
// alternative goes to the lambda that takes it.

namespace zelk {

template<class... Fs>
struct Overloaded : Fs...
{
    using Fs::operator()...;
};

template<class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace zelk
