import "./ErrorBanner.css";

interface ErrorBannerProps {
  errorMessage: string;
}

export function ErrorBanner({ errorMessage }: ErrorBannerProps) {
  return (
    <div className="error-banner" role="alert">
      <div className="error-banner-title">Something went wrong</div>
      <div className="error-banner-message">{errorMessage}</div>
    </div>
  );
}
